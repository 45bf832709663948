/* A test plugin that another test plugin needs loaded first. */
int TestDependencyValue(void) { return 42; }
