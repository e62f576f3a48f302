// The door kit in one include: everything a door program calls.
#pragma once

#include <quenlow/call_clock.h>
#include <quenlow/caller.h>
#include <quenlow/door_info.h>
#include <quenlow/input.h>
#include <quenlow/line_input.h>
#include <quenlow/log.h>
#include <quenlow/nodes.h>
#include <quenlow/output.h>
#include <quenlow/run.h>
#include <quenlow/run_on_line.h>
#include <quenlow/screen.h>
#include <quenlow/shared_file.h>
#include <quenlow/str255.h>
#include <quenlow/version.h>
