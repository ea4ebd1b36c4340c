# Run by the tests parcelmix_missing_test adds: fails with the message given.
message(FATAL_ERROR "parcelmix: ${PARCELMIX_MISSING}")
