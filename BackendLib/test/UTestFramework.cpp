// The fixture of the built-in test namespaces.
