// A loadable library without the entry Run.
extern "C" __attribute__((visibility("default"))) int NotRun()
{
    return 1;
}
