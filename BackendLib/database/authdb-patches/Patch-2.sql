SELECT patchID from patch_log;
