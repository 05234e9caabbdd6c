// The built-in test runner.
