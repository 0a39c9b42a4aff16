#pragma once

// Prints the about screen on standard output.
void Author();
