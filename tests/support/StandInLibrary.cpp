// A shared library with none of the functions that the programs look for in the sound and MQTT
// libraries: put on the search path under one of their file names, it is found in place of
// the real one, which is then there but unusable. Its own two symbols show a symbol found.
extern "C" {

int RingtraceStandInAnswer() {
    return 42;
}

extern const int RingtraceStandInData;
const int RingtraceStandInData = 7;
}
