// Compiled by the include-root tests alone: includes the one header the build names, with the
// include roots of one layer.
#include PROBE_HEADER
