// kvydos: the DOS-style command interpreter.
int main() { return 0; }
