# imports.tcl -- what the Windows DLLs import and export, read with the
# mingw-w64 objdump:  tclsh imports.tcl OBJDUMP KANV_DLL KANVTEST_DLL KANV_H
# kanv.dll reaches Tcl and Tk through their stubs tables, so it imports
# system DLLs only; it exports the operations the public header KANV_H
# declares (Kanv_Init for "load kanv.dll Kanv" among them) and nothing
# else.  The test host kanvtest.dll holds its own copy of the library with
# the test seams.  Ends with "N passed, N failed"; exit status 1 after a
# failure.

lassign $argv objdump kanv kanvtest header
set passed 0
set failed 0

proc imports {dll} {
    set names {}
    foreach line [split [exec $::objdump -p $dll] \n] {
        if {[regexp {DLL Name: (\S+)} $line -> name]} { lappend names [string tolower $name] }
    }
    lsort $names
}

proc exports {dll} {
    set names {}
    set in 0
    foreach line [split [exec $::objdump -p $dll] \n] {
        if {[string match {*\[Ordinal/Name Pointer\] Table*} $line]} { set in 1; continue }
        if {$in && [regexp {^\s*\[\s*\d+\]\s+(\S+)} $line -> name]} { lappend names $name }
        if {$in && [string trim $line] eq ""} { set in 0 }
    }
    return $names
}

proc case {name script expected} {
    if {[catch {uplevel #0 $script} result]} { set result "error: $result" }
    if {$result eq $expected} {
        incr ::passed
        puts "ok      $name"
    } else {
        incr ::failed
        puts "FAILED  $name: expected {$expected}, got {$result}"
    }
}

set system {gdi32.dll kernel32.dll msvcrt.dll opengl32.dll user32.dll}

case "kanv.dll imports nothing but system DLLs (no tcl86.dll, no tk86.dll)" {
    set other {}
    foreach name [imports $kanv] { if {$name ni $system} { lappend other $name } }
    list [expr {[llength [imports $kanv]] > 0}] $other
} {1 {}}

case "kanv.dll imports the window, GDI and OpenGL DLLs it draws with" {
    set found {}
    foreach name {opengl32.dll gdi32.dll user32.dll} { lappend found [expr {$name in [imports $kanv]}] }
    set found
} {1 1 1}

# The operations kanv.h declares, by name.
proc declared {header} {
    set f [open $header]
    set names {}
    foreach line [split [read $f] \n] {
        if {[regexp {^[A-Za-z].*[ *](Kanv_[A-Za-z0-9]+)\(} $line -> name]} { lappend names $name }
    }
    close $f
    lsort $names
}

case "kanv.dll exports Kanv_Init and Kanv_SafeInit" {
    list [expr {"Kanv_Init" in [exports $kanv]}] [expr {"Kanv_SafeInit" in [exports $kanv]}]
} {1 1}

case "kanv.dll exports exactly the operations of the public header" {
    set declared [declared $header]
    list [expr {[llength $declared] > 30}] [expr {[lsort [exports $kanv]] eq $declared}]
} {1 1}

case "kanv.dll exports nothing of the stubs libraries, the C++ runtime or the test seams" {
    lsearch -all -inline -regexp [exports $kanv] {^(Tcl_InitStubs|Tk_InitStubs|tclStubsPtr|tkStubsPtr|_Unwind_|__cxa_|_Z)|seam}
} {}

case "kanvtest.dll, with its own copy of the library, imports system DLLs only" {
    set other {}
    foreach name [imports $kanvtest] { if {$name ni $system} { lappend other $name } }
    list [expr {"Kanv_Init" in [exports $kanvtest]}] $other
} {1 {}}

puts "$passed passed, $failed failed"
exit [expr {$failed != 0}]
