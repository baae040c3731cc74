// SPDX-License-Identifier: Apache-2.0
/* The public header is valid C: compiled as C11, its records checked
   (record_layout.h) for the pointer size of this build. */
#include "../record_layout.h"

int main(void) { return SDD_STATUS_OK; }
