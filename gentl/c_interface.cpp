// The GenTL C interface; filled in step by step.
