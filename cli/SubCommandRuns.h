#pragma once

// The handlers the sub-command table points to, one per sub-command; each
// returns the run's exit status.

struct BatchRequest;

int RunExport(const BatchRequest& request);
int RunApply(const BatchRequest& request);
int RunRead(const BatchRequest& request);
int RunStatus(const BatchRequest& request);
int RunSweepCommand(const BatchRequest& request);
int RunSend(const BatchRequest& request);
int RunPorts(const BatchRequest& request);
