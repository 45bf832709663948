/* A test plugin that can only open once the plugin it depends on is loaded. */
int TestDependencyValue(void);

int TestDependentValue(void) { return TestDependencyValue() + 1; }
