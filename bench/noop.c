/* The baseline for start-up: a static program that does nothing at all. */
int main(void) { return 0; }
