/*
 * Hands the process arguments to brindle::runApplication and returns its exit status.
 */
#include "Application.h"

int main(int argc, char** argv) { return brindle::runApplication(argc, argv); }
