<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>zemra_cli</name>
    <message>
        <source>find a device whose address and speed nobody knows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Finds a device whose address and speed nobody knows: the factory setting (address 1, 9600 baud) first, then every address 1..247 at each speed of the device, %1 baud; the probe is the coordinates read. Prints &quot;found address=N baud=B&quot; with the coordinates and stops at the first device; --all goes on and lists every device on the bus. -a and -b narrow the search. While stderr is a terminal, the progress shows there: speed, address, time spent and left.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>read the coordinates once</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reads the coordinates once, and the reference-mark state of a ЗЕМРА-А, and prints them as absolute=V relative=V ref=V captured=yes|no, or as one JSON object with --json.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>poll as the window&apos;s work mode does and log CSV</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Polls as the window&apos;s work mode does, one CSV line per answer, each flushed at once, until Ctrl+C or --count; then a summary of packets and errors on stderr. CSV columns: time (ISO 8601 UTC, milliseconds), address (when -a names several), absolute, relative, ref, captured, status. A coordinates answer fills absolute, relative and ref; a reference-mark answer (ЗЕМРА-А) fills captured; status is ok, no answer, bad CRC, other address, exception N or wrong length.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>write a new address, speed or sensor width to the device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Writes new settings (--new-address, --new-baud, --bits for ЗЕМРА-Б), says whether the device confirmed them, then reads it once at the new address and speed and says where it is. Results go to stdout; a failure (not confirmed, not taken, lost) goes to stderr.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>arm the reference-mark capture (ЗЕМРА-А only)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Arms the reference-mark capture of a ЗЕМРА-А: the device captures the next reference mark it passes, and read or watch then shows captured=yes. ЗЕМРА-Б has no such capture.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>device address, 1..247 (1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>speed in baud, one of %1 (9600)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>parity: none, even or odd (none)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>stop bits: 1 or 2 (2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A or B, also А or Б (A): the register order and settings of ЗЕМРА-А or ЗЕМРА-Б</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>allowance for the device&apos;s turnaround, from the request&apos;s end to the answer&apos;s start, 0..5000 ms (10); widen it for a slow device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>allowance for the adapter&apos;s latency, 0..5000 ms (20); a USB adapter hands over what it received every 16 ms by default</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>show every frame sent and every read received on stderr, in hex, with the time in ms since the start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>do not stop at the first device: list every device on the bus</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>print one JSON object instead of the key=value line</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>poll interval, 50..1000 ms (100)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>stop after N polls (until Ctrl+C)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>write the CSV to FILE instead of stdout</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the device&apos;s new address, 1..247 (unchanged)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the device&apos;s new speed, one of %1 (unchanged)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ЗЕМРА-Б: the sensor bit width, 1..32 (required for ЗЕМРА-Б)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the addresses to try, as 1,2,5 or 1-4 (all, 1..247)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the speeds to try, as 9600,19200 (all: %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>device address, 1..247 (1); several, as 1,2,5 or 1-4, are polled in turn</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the device&apos;s present address, 1..247 (1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the device&apos;s present speed, one of %1 (9600)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find a device whose address and speed nobody wrote down, on the first USB adapter:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>List every device at addresses 1 to 20 at 9600 and 19200 baud:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read the device at address 5, 19200 baud:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read a ЗЕМРА-Б at the factory setting, as JSON:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log the devices at addresses 1 to 3 every 200 ms to a file, until Ctrl+C:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Poll 50 times and show every frame on the line:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Move a ЗЕМРА-А from the factory setting to address 12 at 38400 baud:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Give the ЗЕМРА-Б at address 12 the address 3, keep its speed, and write its sensor width, 24 bits:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Arm the reference-mark capture of the ЗЕМРА-А at address 5:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Arm it, then watch until the captured column says yes:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: no such port; is the adapter plugged in? Ports are named like /dev/ttyUSB0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: permission denied; add yourself to the dialout group (sudo adduser $USER dialout) and log in again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: the port is busy: another program has it open (the window, a terminal program, another zemra-cli)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ok</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no answer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>bad CRC</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>other address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>exception</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>wrong length</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>exception %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>read: %1 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>read: the reference-mark state: %1 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>arm: %1 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>armed: the device captures the next reference mark</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>confirmed: the device took address=%1 baud=%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>set: not confirmed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>located: the device answers at address=%1 baud=%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>taken although not confirmed: the device answers at address=%1 baud=%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>set: not taken: the device still answers at address=%1 baud=%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>set: lost: the device does not answer at address=%1 baud=%2; find it with zemra-cli scan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>set: lost: the device does not answer at address=%1 baud=%2 nor at the old settings; find it with zemra-cli scan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Usage: zemra-cli %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>COMMAND PORT [options]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  or:  zemra-cli help [COMMAND]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Finds, reads, logs, configures and arms a ZEMRA position-sensor interface device (ЗЕМРА-А, ЗЕМРА-Б) as the Modbus RTU master on the serial port PORT (ttyUSB0 or /dev/ttyUSB0), 8 data bits, no flow control. Without a display, over ssh, from scripts.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Commands:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>print this text and exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>print the help of every command and exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>print the version and exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit status:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>done: found, read, confirmed, armed; watch: at least one answer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the device did not answer or was not found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>usage: unknown command or option, or a value that is not allowed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the port could not be opened: missing, permission denied (join the dialout group), or busy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>interrupted by Ctrl+C (SIGINT), after the summary of what was done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Options of %1:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Examples of %1:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Results go to stdout; messages, failures and progress go to stderr. Under a Russian locale (LANG=ru_RU.UTF-8) the messages and the help are in Russian; CSV, JSON and key=value output stay the same for scripts.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&apos;zemra-cli COMMAND --help&apos; or &apos;zemra-cli help COMMAND&apos; shows the command&apos;s options and examples.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 PORT [options]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>zemra-cli %1 PORT [options]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Try &apos;zemra-cli --help&apos;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>-a/--address: &apos;%1&apos; is not an address; addresses are %2..%3 (watch and scan: a list such as 1,2,5 or a range such as 1-4)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>-a/--address: one address for this command; watch and scan take several</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>-b/--baud: &apos;%1&apos; is not a speed of the device; the speeds are %2 (scan: a list such as 9600,19200)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>-b/--baud: one speed for this command; scan takes several</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--%1: &apos;%2&apos;; give milliseconds, 0..%3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--new-baud: &apos;%1&apos; is not a speed of the device; the speeds are %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>-p/--parity: &apos;%1&apos; is not a parity; use none, even or odd</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>-s/--stop-bits: &apos;%1&apos;; use 1 or 2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>-m/--model: &apos;%1&apos; is no model; use A or B (also А or Б)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--interval: &apos;%1&apos;; the poll interval is %2..%3 ms</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--count: &apos;%1&apos;; give a number of polls, 1 or more</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--csv: give a file name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--new-address: &apos;%1&apos;; addresses are %2..%3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--bits: &apos;%1&apos;; the sensor bit width is %2..%3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>set needs --new-address M, --new-baud B or both</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--bits: only ЗЕМРА-Б (-m B) has a sensor bit width to set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>set for ЗЕМРА-Б needs --bits K (%1..%2): its settings write carries the sensor bit width</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>arm: ЗЕМРА-Б has no reference-mark capture (only ЗЕМРА-А can be armed); a search request would write its communication settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown option &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>option &apos;%1&apos; needs a value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>option &apos;%1&apos; takes no value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>missing PORT, the serial port (for example /dev/ttyUSB0)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>one PORT only; &apos;%1&apos; is one argument too many</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--%1 applies to %2 only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>missing COMMAND (%1) and PORT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown command &apos;%1&apos;; the commands are %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 packets, %2 errors</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>address %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--csv: cannot write %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
