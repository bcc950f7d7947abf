// The program of a layer's link check: it calls nothing, and links only so
// that every object of the layer under test must find what it calls in the
// layers below.
int main() { return 0; }
