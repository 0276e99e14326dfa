// decoder layer
