// receiver layer
