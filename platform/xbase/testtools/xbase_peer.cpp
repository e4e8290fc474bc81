// Placeholder until the sharing tests need a second process.
int main() { return 0; }
