// The import's screens are built in this folder.
