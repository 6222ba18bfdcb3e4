// The start-up loading of the calibration and limits (the equations file and the limits
// file, read by core/table_files.h) and the start-up viewer that shows them.
#ifndef STATMON_CALTABLE_H_
#define STATMON_CALTABLE_H_

#include <cstdint>

#include "core/calibration.h"
#include "core/table_files.h"

namespace statmon {

struct Context;

// Loads ctx.tables.cal_table from the files named by ctx.equations_name and ctx.limits_name,
// with the loading window at (12, 19)-(68, 23) and then the start-up viewer (Up and Down
// scroll through the table; 20 seconds without them, or any other key, end it). Sets
// ctx.tables.lowest_channel and, from the version line, ctx.tables.cal_version. 0 when the
// equations file was read (a limits file that cannot be opened, or is a directory, leaves all
// limits zero); -1 when it cannot be opened, or read from its start (a directory): its name
// and the system's reason are then shown at the cursor and a key, or 20 seconds, waited for.
// Either way the cursor shape is put back and the window is the whole screen on return.
int16_t LoadCalTable(Context& ctx);

}  // namespace statmon

#endif  // STATMON_CALTABLE_H_
