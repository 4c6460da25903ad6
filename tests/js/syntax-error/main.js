// A main.js that does not compile: the error is reported where it is (line 5, column 22) and the
// run ends at once with the broken-game exit code instead of showing empty frames.
var fine = 1;
console.log('never printed: nothing of a script that does not compile runs');
var broken = (fine + ;
