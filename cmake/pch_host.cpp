// Compiles the shared precompiled headers; holds no code.
