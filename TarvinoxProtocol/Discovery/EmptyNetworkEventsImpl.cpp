/*
 * Provides one EmptyNetworkEventsImpl object at namespace scope, living until the program ends.
 */
#include "EmptyNetworkEventsImpl.h"

EmptyNetworkEventsImpl _dummySink;
