#pragma once

#include <QtGlobal>

#include <sys/resource.h>

namespace zemra_test {

// CPU time this process has used so far, user and system, in microseconds: what the window
// and its link cost, for the benches and the unplugged-port test.
inline qint64 processCpuMicros()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return (qint64(usage.ru_utime.tv_sec) + qint64(usage.ru_stime.tv_sec)) * 1000000 +
           qint64(usage.ru_utime.tv_usec) + qint64(usage.ru_stime.tv_usec);
}

} // namespace zemra_test
