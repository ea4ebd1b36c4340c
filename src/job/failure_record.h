// What the report of a failed run names besides the failing step's own line:
// the traceback record's file and function, and the lines that steps outside
// the job's own sequence report. The module's entry and the command's report
// both take them from here.
#ifndef PARCELMIX_JOB_FAILURE_RECORD_H
#define PARCELMIX_JOB_FAILURE_RECORD_H

namespace parcelmix {

// The record a failure adds on top of the host's own: File "parcelmix.py",
// line N, in init parcelmix.
inline constexpr const char* record_file_name = "parcelmix.py";
inline constexpr const char* record_function_name = "init parcelmix";

// Set-up before the first step (the module, its namespace, the built-ins,
// the names) and the store of __test__ after the last one report the line
// of the first import.
inline constexpr int set_up_step_line = 2;
// The pass's position sequence, range(total_num); range itself is bound at
// set-up, and a host without it fails there under this line too.
inline constexpr int range_step_line = 31;
// The progress line of a sample, after all its copies.
inline constexpr int progress_step_line = 56;

}  // namespace parcelmix

#endif  // PARCELMIX_JOB_FAILURE_RECORD_H
