/*
 * Hands the command line to run_voskel and returns its exit code.
 */
#include "app/startup.h"

int main(int argc, char** argv)
{
    return voskel::run_voskel(argc, argv);
}
