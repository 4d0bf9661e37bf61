// rutvane-data: generates the default game data set.
int main(int, char**) { return 0; }
