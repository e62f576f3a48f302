#include "notice/usage.h"

namespace quenlow::detail {
const char kNoticeUsage[] =
    "A BBS door: reads the BBS's drop file named by the configuration file CONFIG and shows a\n"
    "caller whose modem link is not error-correcting the notice NOEC.CLR or NOEC.BBS from the\n"
    "working directory, then waits for a key.\n";

const char kNoticeEnvironment[] =
    "  SFPATH                the directory of SFDOORS.DAT (error correction, line 21);\n"
    "                        when it is unset, the file is missing or has no line 21, or\n"
    "                        NOEC.CLR or NOEC.BBS is missing, the door warns in the call\n"
    "                        log, on standard error when headless and on the local screen\n";

const char kNoticeSeeAlso[] = "See quenlow(1) and the README.";
}  // namespace quenlow::detail
using namespace quenlow::detail;
