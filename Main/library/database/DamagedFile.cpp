#include "Main/library/database/DamagedFile.h"

#include "Main/core/io/Trace.h"
#include "Main/core/util/MyError.h"

void RaiseDamagedFile(const char* fileName, std::int64_t offset, const char* reason)
{
    TraceMessage(0, "%s is damaged at byte %lld: %s\n", fileName, static_cast<long long>(offset), reason);
    throw EMyUserDataError();
}
