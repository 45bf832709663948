/* Tells the configure step whether this host executes i386 programs itself. */
int main(void) { return sizeof(void*) == 4 ? 0 : 1; }
