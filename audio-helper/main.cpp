/*
 * Fills the system call table, then hands over to helper_main.
 */
#include "helper.h"

int main(int argc, char** argv) {
    helper_sys_reset();
    return helper_main(argc, argv);
}
