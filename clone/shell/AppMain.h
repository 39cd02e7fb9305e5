#pragma once
// Entry of the cloning program: single instance, main objects, main form, message loop.
int runCloningProgram(int argc, char** argv);
