#pragma once

// The editor and scripts tests, one class per concern, run by one executable.

int runEditorPageTests(int argc, char** argv);
int runEditorImportTests(int argc, char** argv);
int runScriptsViewTests(int argc, char** argv);
