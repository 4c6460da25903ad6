// A game that fills the script heap until V8 gives up. The engine reports it (a line and a crash
// report) and ends the process with its out-of-memory exit code, instead of V8's trap.
var kept = [];
for (;;) {
    kept.push(new Array(1000000).fill(1.5));
}
