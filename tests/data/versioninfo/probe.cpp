// A program that exists only to carry a version block for the tests.
int main() {
    return 0;
}
