// The target that holds the tests' precompiled header.
int main()
{
    return 0;
}
