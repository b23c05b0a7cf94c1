// The translation unit that builds the tests' precompiled GoogleTest headers.
