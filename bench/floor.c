// SPDX-License-Identifier: GPL-3.0-or-later
/* The floor of the event benchmark: a static program that does nothing, so its time is
   what starting and reaping any process costs on this machine. */
int main(void) { return 0; }
