// calls layer
