// Nothing of its own: the target of this file builds the precompiled header that every Qt test
// reuses (Tests/CMakeLists.txt).
