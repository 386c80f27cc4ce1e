#include "KavletCli.h"

int main(int argc, char **argv)
{
    return KavletCli::runOnStandardStreams(std::vector<std::string>(argv + 1, argv + argc));
}
