# widget_suite.tcl -- the widget as a Tcl script sees it, on both platforms:
# a wish86.exe under Wine on Windows (run_suite.tcl), the GoogleTest program
# on Linux (tests/test_tcl_suite.cpp).  Needs the package Kanv, the test
# host's kanvtest commands and harness.tcl.
#
# Pixels are read with glReadPixels from the back buffer the display
# callback drew, before its swap: under Wine a GL child window's image never
# reaches the X screen.  After a resize each pixel case draws twice, since
# Wine's first frame after a resize still has the old size.

kanvtest::callbacks on

# Text the library reported (realization's overlay warning and the like)
# while |script| ran.  Windows: Tcl's standard error channel, through a
# transform that keeps what is written.  Linux: the OCaml printer the test
# program registers.
proc check::reports {script} {
    if {[kanvtest::platform] eq "windows"} {
        set ::check::captured ""
        chan push stderr ::check::capture
        try {
            uplevel 1 $script
        } finally {
            chan pop stderr
        }
        # Tcl's stderr on Windows ends lines with CR LF; the text is the
        # library's either way.
        return [string map [list \r\n \n] $::check::captured]
    }
    kanvtest::reported
    uplevel 1 $script
    return [kanvtest::reported]
}
proc check::capture {op channel args} {
    switch -- $op {
        initialize { return {initialize finalize write} }
        write { append ::check::captured [lindex $args 0]; return "" }
    }
    return ""
}

# A widget shown in the main window and drawn once.
proc check::shown {path args} {
    kanv $path -double true {*}$args
    pack $path
    update
    return $path
}

# The census (windows dcs contexts palettes fonts) less its font count: on
# Windows Tk makes the font handles, not the layer.
proc check::objects {} {
    lrange [kanvtest::census] 0 3
}

# ---------------------------------------------------------------------------
# The package and creation

check::case "the package is Kanv 1.5" {
    package present Kanv
} 1.5

check::case "kanv without a path fails with its usage, and stays" {
    list [catch {kanv} m] $m [llength [info commands kanv]]
} {1 {wrong # args: should be "pathName read filename"} 1}

check::case "a creation returns the path of a window of class Kanv" {
    list [kanv .w] [winfo class .w]
} {.w Kanv}

check::case "a path that exists is Tk's error, and kanv stays" {
    frame .f
    list [catch {kanv .f} m] $m [llength [info commands kanv]]
} {1 {window name "f" already exists in parent} 1}

check::case "an unknown option fails with Tk's message, leaves no window and runs the destroy callback once" {
    list [catch {kanv .w -bogus 1} m] $m [winfo exists .w] [check::events destroy*] [llength [info commands kanv]]
} {1 {unknown option "-bogus"} 0 {{destroy tkwin-null ident-null not-current ?}} 1}

check::case "each failing step of realization fails the creation with its message and leaves nothing" {
    set before [check::objects]
    set out {}
    foreach op {create_window choose_pixel_format set_pixel_format create_context} {
        kanvtest::fail $op on
        catch {kanv .w} m
        kanvtest::fail $op off
        lappend out $op $m [winfo exists .w]
    }
    lappend out [expr {[check::objects] eq $before}]
} {create_window {Kanv: couldn't create native window} 0 choose_pixel_format {Kanv: couldn't choose pixel format} 0 set_pixel_format {Kanv: couldn't choose pixel format} 0 create_context {could not create rendering context} 0 1}

check::case "a parent whose window the creation makes may end the widget from a <Configure> binding: the creation fails and leaves nothing" {
    set before [check::objects]
    set out {}
    foreach binding {{destroy .t.f} {destroy .t.f.w} {rename .t.f.w {}}} {
        # Placed in a top-level that is never shown, the frame has no window
        # yet and a ConfigureNotify pending, which Tk delivers as it makes it.
        toplevel .t
        wm withdraw .t
        frame .t.f
        place .t.f -x 0 -y 0 -width 40 -height 40
        update idletasks
        bind .t.f <Configure> $binding
        lappend out [catch {kanv .t.f.w} m] $m [winfo exists .t.f.w] [info commands .t.f.w]
        destroy .t
    }
    lappend out [expr {[check::objects] eq $before}]
} {1 {Kanv: widget destroyed while it was being realized} 0 {} 1 {Kanv: widget destroyed while it was being realized} 0 {} 1 {Kanv: widget destroyed while it was being realized} 0 {} 1}

check::differs "a colour-index widget" \
    "Wine's ChoosePixelFormat offers no colour-index format and answers 0; the X11 layer, like Windows itself, gives the closest RGBA format" {
    list [catch {kanv .w -rgba false} m] $m [winfo exists .w]
} {windows {1 {Kanv: couldn't choose pixel format} 0} linux {0 .w 1}}

check::case "a creation asks for one pixel format, with the options' request" {
    set out {}
    foreach options {{} {-double true -stereo true} {-accum true} {-depthsize 24 -depth false}
                     {-depth true -depthsize 24 -stencil true -stencilsize 8 -alpha true -alphasize 8 -auxbuffers 2}} {
        set before [lindex [kanvtest::requests] 0]
        kanv .w {*}$options
        lassign [kanvtest::requests] after rq
        lappend out [expr {$after - $before}] [dict get $rq flags] [dict get $rq colour] [dict get $rq alpha] \
            [dict get $rq accum] [dict get $rq depth] [dict get $rq stencil] [dict get $rq aux]
        destroy .w
    }
    set out
} {1 36 3 0 0 0 0 0 1 39 3 0 0 0 0 0 1 36 3 0 4 0 0 0 1 36 3 0 0 0 0 0 1 36 3 8 0 24 8 2}

check::case "-width and -height size the window and Tk's request" {
    kanv .w -width 100 -height 50
    list [winfo reqwidth .w] [winfo reqheight .w] [dict get [kanvtest::record .w] width]
} {100 50 100}

check::case "the create and reshape callbacks run once at creation, with the context current, and no display" {
    kanv .w -width 60 -height 40
    list [check::events] [dict get [kanvtest::record .w] current]
} {{{create .w} {reshape 60x40 .w}} 1}

# ---------------------------------------------------------------------------
# The widget command

check::case "configure lists the 28 options in their order, then the 7 context options" {
    kanv .w
    set all [.w configure]
    list [llength $all] [lindex $all 0 0] [lindex $all 1 0] [lindex $all 27 0] [lindex $all 28 0] [lindex $all end 0]
} {35 -height -width -indirect -samples -swapinterval}

check::case "configure with one option describes it; string options start empty" {
    kanv .w
    list [.w configure -width] [.w configure -ident] [.w configure -sharelist] [.w cget -time]
} {{-width width Width 400 400} {-ident ident Ident {} {}} {-sharelist sharelist ShareList {} {}} 1}

check::case "c, conf and configure select configure; r, s and m select the others" {
    kanvtest::callbacks on
    check::shown .w
    set ::kanvtest::events {}
    list [llength [.w c]] [llength [.w conf]] [.w r] [check::events display*] [.w s] [.w m]
} {35 35 {} {{display .w}} {} {}}

check::case "-extensions is the current context's extension string; -ext is an unknown option" {
    kanv .w
    .w makecurrent
    list [string match *GL_* [.w configure -extensions]] [catch {.w configure -ext} m] $m
} {1 1 {unknown option "-ext"}}

check::case "user-defined subcommands: reached by their exact name, never through a built-in's abbreviation" {
    kanvtest::subcommand spin {apply {args {return "spin [lrange $args 1 end]"}}}
    kanvtest::subcommand re {apply {args {return "re ran"}}}
    kanv .w
    list [.w spin 1 2] [catch {.w spi} m] [.w re] [string match {*Unknown option: spi*} $m]
} {{spin spin 1 2} 1 {} 1}

check::case "an unknown subcommand names the built-ins and every user-defined one" {
    kanvtest::subcommand spin {apply {args {}}}
    kanvtest::subcommand zoom {apply {args {}}}
    kanv .w
    catch {.w foo} m
    set lines [split $m \n]
    list [lrange $lines 0 2] [lsort [lsearch -all -inline $lines {  *}]] [lindex $lines end]
} {{{Kanv: Unknown option: foo} {Try: configure or render} {or one of the user-defined commands:}} {{  re} {  spin} {  zoom}} {}}

check::case "a user-defined subcommand's error is the widget command's" {
    kanvtest::subcommand fails {apply {args {error "it failed"}}}
    kanv .w
    list [catch {.w fails} m] $m
} {1 {it failed}}

check::case "the widget's own errors carry an error code; Tk's keep Tk's" {
    kanv .w -width 20 -height 20
    set seen {}
    foreach script {
        kanv
        .w
        {.w cget}
        {.w foo}
        {.w configure -width 40000}
        {.w configure -height -1}
        {.w configure -foo 1}
        {.w configure -time 3000000000}
        {.w timer start}
        {.w timer pause}
        {.w timer stop now}
        {kanvtest::fail choose_pixel_format on; .w configure -double true}
    } {
        catch $script message options
        kanvtest::fail clear
        # The first line: the unknown-subcommand message goes on to list them.
        # The size message names the X server on X11 only (a case below
        # checks both words); here the codes are what matters.
        set line [string map {"a window can hold" "the X server can hold"} [lindex [split $message \n] 0]]
        lappend seen [list $line [dict get $options -errorcode]]
    }
    join $seen \n
} [join {
    {{wrong # args: should be "pathName read filename"} {TCL WRONGARGS}}
    {{wrong # args: should be ".w ?options?"} {TCL WRONGARGS}}
    {{wrong # args: should be ".w cget option"} {TCL WRONGARGS}}
    {{Kanv: Unknown option: foo} {TCL LOOKUP SUBCOMMAND foo}}
    {{Kanv: -width 40000 is not a size the X server can hold (0 to 32767 pixels)} {KANV VALUE -width}}
    {{Kanv: -height -1 is not a size the X server can hold (0 to 32767 pixels)} {KANV VALUE -height}}
    {{unknown option "-foo"} {TK LOOKUP OPTION -foo}}
    {{Kanv: -time 3000000000 is not a timer period (0 to 2147483647 milliseconds)} {KANV VALUE -time}}
    {{Kanv: .w has no timer: a widget gets one when a timer callback is set at its creation} {KANV NOTIMER}}
    {{bad timer option "pause": must be start or stop} {TCL LOOKUP INDEX {timer option} pause}}
    {{wrong # args: should be ".w timer ?start|stop?"} {TCL WRONGARGS}}
    {{Kanv: couldn't choose pixel format} {KANV REALIZE}}
} \n]

# ---------------------------------------------------------------------------
# Options and rebuilds

check::case "a visual option rebuilds once: a new format, the lists kept, reshape and a redraw" {
    check::shown .w -double false
    set list $::kanvtest::list(.w)
    set before [lindex [kanvtest::requests] 0]
    set ::kanvtest::events {}
    .w configure -double true
    set rebuilt [expr {[lindex [kanvtest::requests] 0] - $before}]
    update
    set again [lindex [kanvtest::requests] 0]
    .w configure -double true
    list $rebuilt [expr {[dict get [kanvtest::described .w] flags] & 1}] [kanvtest::islist .w $list] \
        [check::events] [expr {[lindex [kanvtest::requests] 0] - $again}]
} {1 1 1 {{reshape 400x400 .w} {display .w}} 0}

check::case "-width alone asks Tk for the size and rebuilds nothing" {
    kanv .w
    set before [lindex [kanvtest::requests] 0]
    .w configure -width 200
    list [winfo reqwidth .w] [expr {[lindex [kanvtest::requests] 0] - $before}]
} {200 0}

check::differs "-stereo waits for the next rebuild, which asks for it" \
    "neither Mesa under Wine nor the X11 layer's GLX offers a stereo format: the closest one is mono" {
    kanv .w
    set before [lindex [kanvtest::requests] 0]
    .w configure -stereo true
    set waited [expr {[lindex [kanvtest::requests] 0] - $before}]
    .w configure -depth true
    list $waited [expr {[dict get [lindex [kanvtest::requests] 1] flags] & 2}] \
        [expr {[dict get [kanvtest::described .w] flags] & 2}]
} {windows {0 2 0} linux {0 2 0}}

check::case "-overlay is refused with a warning at each realization; configured alone it only sets the flag" {
    set created [check::reports {kanv .w -overlay true}]
    set flag [dict get [kanvtest::record .w] overlay]
    set quiet [check::reports {.w configure -overlay true}]
    set set [dict get [kanvtest::record .w] overlay]
    set rebuilt [check::reports {.w configure -double true}]
    list $created $flag $quiet $set $rebuilt [dict get [kanvtest::record .w] overlay]
} [list "Warning: couldn't setup overlay.\n" 0 {} 1 "Warning: couldn't setup overlay.\n" 0]

check::case "-cursor takes a cursor and the empty string for none" {
    kanv .w -cursor watch
    set first [.w cget -cursor]
    .w configure -cursor {}
    list $first [.w cget -cursor]
} {watch {}}

# ---------------------------------------------------------------------------
# Drawing, resizing and redisplay

check::case "mapping the widget draws it once, at idle time, in the back buffer" {
    kanvtest::colour 1 0 0
    check::shown .w -width 64 -height 32
    lassign $::kanvtest::seen(.w) low high viewport size
    list [check::events display*] $low $high $viewport $size
} {{{display .w}} {255 0 0} {255 0 0} {64 32} {64 32}}

check::case "posts and exposes before the idle time make one redraw" {
    check::shown .w
    set ::kanvtest::events {}
    for {set i 0} {$i < 10} {incr i} { kanvtest::post .w }
    event generate .w <Expose>
    event generate .w <Expose>
    set pending [dict get [kanvtest::record .w] pending]
    update
    list $pending [check::events display*] [dict get [kanvtest::record .w] pending]
} {1 {{display .w}} 0}

check::case "an expose with more to come is ignored; the last of the series redraws" {
    check::shown .w
    set ::kanvtest::events {}
    event generate .w <Expose> -count 2
    update
    set early [check::events display*]
    event generate .w <Expose> -count 0
    update
    list $early [check::events display*]
} {{} {{display .w}}}

check::case "a redisplay posted from the display callback is dropped" {
    kanvtest::on display kanvtest::post
    check::shown .w
    update
    after 50
    update
    check::events display*
} {{display .w}}

check::case "render draws now; without a display callback it only clears the pending flag" {
    check::shown .w
    set ::kanvtest::events {}
    .w render
    set drew [check::events display*]
    kanvtest::callbacks off
    kanv .x
    kanvtest::post .x
    .x render
    set pending [dict get [kanvtest::record .x] pending]
    kanvtest::callbacks on
    list $drew $pending
} {{{display .w}} 0}

check::case "a size the geometry manager grants calls reshape, and the next frames fill it; the same size again calls none" {
    kanvtest::colour 0 0 1
    check::shown .w -width 64 -height 64
    set ::kanvtest::events {}
    place .w -x 0 -y 0 -width 150 -height 120
    update
    set first [check::events reshape*]
    .w render
    .w render
    lassign $::kanvtest::seen(.w) low high viewport size
    place .w -x 5 -y 5 -width 150 -height 120
    update
    list $first [check::events reshape*] [.w cget -width] [.w cget -height] [winfo width .w] $low $high $viewport \
        $size
} {{{reshape 150x120 .w}} {{reshape 150x120 .w}} 64 64 150 {0 0 255} {0 0 255} {150 120} {150 120}}

check::case "-width and -height on a shown widget reach reshape and the viewport; a size not granted is not the widget's" {
    kanvtest::colour 0 0 1
    check::shown .w -width 50 -height 40
    set ::kanvtest::events {}
    .w configure -width 100
    update
    .w render
    .w render
    lassign $::kanvtest::seen(.w) low high viewport size
    set granted [list [check::events reshape*] $low $high $viewport $size]
    # Filling its parent, the widget has the parent's size whatever it asks.
    pack .w -fill both -expand 1
    update
    .w configure -width 2000 -height 2000
    update
    .w render
    .w render
    lassign $::kanvtest::seen(.w) low high viewport size
    list $granted [expr {$size eq [list [winfo width .w] [winfo height .w]]}] [expr {$viewport eq $size}] $high \
        [.w cget -width]
} {{{{reshape 100x40 .w}} {0 0 255} {0 0 255} {100 40} {100 40}} 1 1 {0 0 255} 2000}

check::case "swapbuffers of a single-buffered widget flushes and never swaps" {
    kanv .w -double false
    kanvtest::fail swap_buffers on
    .w swapbuffers
    kanvtest::fail swap_buffers off
    winfo exists .w
} 1

check::case "makecurrent makes the widget's context current" {
    kanv .w
    kanv .x
    .x makecurrent
    set other [dict get [kanvtest::record .w] current]
    .w makecurrent
    list $other [dict get [kanvtest::record .w] current]
} {0 1}

check::case "makecurrent, render and the idle redraw bind the widget's context after the program bound its own or none" {
    proc ::check::note_point_size {path} { lappend ::drawn_with [kanvtest::point_size] }
    kanvtest::on display ::check::note_point_size
    check::shown .w
    .w makecurrent
    kanvtest::point_size 5
    set seen {}
    foreach way {bind release} {
        foreach path {makecurrent render redraw} {
            kanvtest::own_context $way
            set before [kanvtest::point_size]
            set ::drawn_with {}
            switch $path {
                makecurrent { .w makecurrent; set now [kanvtest::point_size] }
                render { .w render; set now [lsort -unique $::drawn_with] }
                redraw { kanvtest::post .w; update; set now [lsort -unique $::drawn_with] }
            }
            lappend seen "$way $path: $before -> $now"
        }
    }
    kanvtest::on display {}
    set seen
} [list {bind makecurrent: 1.0 -> 5.0} {bind render: 1.0 -> 5.0} {bind redraw: 1.0 -> 5.0} \
       {release makecurrent: 0.0 -> 5.0} {release render: 0.0 -> 5.0} {release redraw: 0.0 -> 5.0}]

check::case "a refused make-current or swap is reported once per widget, and the widget goes on" {
    check::shown .w
    kanv .s -double false
    kanvtest::fail make_current on
    set refused [check::reports {.w makecurrent; .w render; .w makecurrent; .s makecurrent}]
    kanvtest::fail make_current off
    kanvtest::fail swap_buffers on
    set swaps [check::reports {.w swapbuffers; .w swapbuffers; .s swapbuffers}]
    kanvtest::fail swap_buffers off
    set ::kanvtest::events {}
    set after [check::reports {.w makecurrent; .w render}]
    list $refused $swaps $after [dict get [kanvtest::record .w] current] [check::events display*] [winfo exists .w]
} [list "Kanv: couldn't make the OpenGL context of .w current\nKanv: couldn't make the OpenGL context of .s current\n" \
       "Kanv: couldn't swap the buffers of .w\n" {} 1 {{display .w}} 1]

check::differs "the screen shows a mapped widget's swapped frame" \
    "under Wine a GL child window's image never reaches the X screen; the X11 layer's window shows it" {
    kanvtest::colour 0 1 0
    check::shown .w -width 32 -height 32
    .w render
    update
    expr {[kanvtest::screen_pixel .w 16 16] eq {0 255 0}}
} {windows 0 linux 1}

# ---------------------------------------------------------------------------
# The timer

check::case "the timer ticks every -time ms, takes a new -time from the next period, and stops with the widget" {
    kanvtest::callbacks on -timer
    kanv .w -time 10
    set ticking [check::wait_for {[llength [check::events timer*]] >= 3}]
    .w configure -time 100000
    set at [llength [check::events timer*]]
    check::wait_for {[llength [check::events timer*]] > $at}
    set slowed [llength [check::events timer*]]
    after 300
    update
    set after_slow [llength [check::events timer*]]
    destroy .w
    kanvtest::callbacks on
    list $ticking [expr {$after_slow - $slowed}]
} {1 0}

check::case "a widget destroyed before its first tick never ticks" {
    kanvtest::callbacks on -timer
    kanv .w -time 50
    destroy .w
    after 200
    update
    kanvtest::callbacks on
    check::events timer*
} {}

check::case "timer stop and start pause and resume the ticks; a period out of range is refused and the last one kept" {
    kanvtest::callbacks on -timer
    kanv .w -time 2
    set ticking [check::wait_for {[llength [check::events timer*]] >= 2}]
    .w timer stop
    set state [.w timer]
    set at [llength [check::events timer*]]
    after 100
    update
    set stopped [expr {[llength [check::events timer*]] - $at}]
    .w timer start
    set resumed [check::wait_for {[llength [check::events timer*]] > $at}]
    set refused [catch {.w configure -time 3000000000} message]
    set kept [.w cget -time]
    destroy .w
    kanvtest::callbacks on
    list $ticking $state $stopped $resumed $refused $message $kept
} {1 0 0 1 1 {Kanv: -time 3000000000 is not a timer period (0 to 2147483647 milliseconds)} 2}

# vwait, not update: with a timer always due, as -time 0 once gave, update
# never returned and no redraw ran, while Tcl's own timers still did.
check::case "-time 0 animates at the pace of its redraws" {
    kanvtest::callbacks on -timer
    kanvtest::on timer kanvtest::post
    kanv .w -time 0
    pack .w
    after 300 {set ::check::done 1}
    vwait ::check::done
    set ticks [llength [check::events timer*]]
    set draws [llength [check::events display*]]
    destroy .w
    kanvtest::callbacks on
    list [expr {$draws >= 5}] [expr {$draws >= $ticks - 1}]
} {1 1}

# ---------------------------------------------------------------------------
# Teardown
#
# A release that runs at once (the window destroyed from outside a callback)
# runs the destroy callback with the context current; one that a running
# callback or command defers comes after the window's WM_DESTROY, which gave
# the context up.

check::case "destroying the window releases the record once, context current, and gives up every native object" {
    set before [check::objects]
    check::shown .w
    set during [check::objects]
    set ::kanvtest::events {}
    destroy .w
    update
    list [expr {$during ne $before}] [check::events destroy*] [expr {[check::objects] eq $before}]
} {1 {{destroy tkwin-null ident-null current .w}} 1}

check::case "deleting the path command destroys the window and releases the record once" {
    set before [check::objects]
    check::shown .w
    rename .w {}
    update
    list [winfo exists .w] [check::events destroy*] [expr {[check::objects] eq $before}]
} {0 {{destroy tkwin-null ident-null current .w}} 1}

check::case "a widget destroyed by its display callback under render is freed after the command returns" {
    set before [check::objects]
    check::shown .w
    kanvtest::on display destroy
    set ::kanvtest::events {}
    list [catch {.w render} m] $m [winfo exists .w] [check::events] [expr {[check::objects] eq $before}]
} {0 {} 0 {{display .w} {destroy tkwin-null ident-null not-current .w}} 1}

check::case "a widget destroyed by its display callback at idle time ends once" {
    set before [check::objects]
    kanvtest::on display destroy
    check::shown .w
    update
    list [winfo exists .w] [check::events destroy*] [expr {[check::objects] eq $before}]
} {0 {{destroy tkwin-null ident-null not-current .w}} 1}

check::case "a widget destroyed by its timer callback ends once and ticks no more" {
    kanvtest::callbacks on -timer
    kanvtest::on timer destroy
    kanv .w -time 5
    check::wait_for {![winfo exists .w]}
    after 50
    update
    kanvtest::callbacks on
    list [check::events timer*] [check::events destroy*]
} {{{timer .w}} {{destroy tkwin-null ident-null not-current .w}}}

check::case "a widget destroyed by its create callback is not carried on" {
    kanvtest::on create destroy
    list [kanv .w] [winfo exists .w] [check::events]
} {.w 0 {{create .w} {destroy tkwin-null ident-null not-current .w}}}

check::case "a widget destroyed by its reshape callback at creation is not carried on" {
    kanvtest::on reshape destroy
    list [kanv .w -width 20 -height 20] [winfo exists .w] [check::events]
} {.w 0 {{create .w} {reshape 20x20 .w} {destroy tkwin-null ident-null not-current .w}}}

check::case "destroying an ancestor ends every widget in it once" {
    set before [check::objects]
    frame .f
    pack .f
    kanv .f.a -width 30 -height 30 -double true
    kanv .f.b -width 30 -height 30
    pack .f.a .f.b
    update
    destroy .f
    update
    list [lsort [check::events destroy*]] [expr {[check::objects] eq $before}]
} {{{destroy tkwin-null ident-null current .f.a} {destroy tkwin-null ident-null current .f.b}} 1}

check::case "a rebuilt widget gives up its first window's objects" {
    set before [check::objects]
    check::shown .w -double false
    set built [check::objects]
    .w configure -double true -depth true
    update
    set rebuilt [check::objects]
    destroy .w
    list [expr {$rebuilt eq $built}] [expr {[check::objects] eq $before}]
} {1 1}

# ---------------------------------------------------------------------------
# Contexts beyond the classic descriptor: what each option gives, in pixels

check::case "a 4-sample widget's triangle has intermediate pixels along its edges, a 0-sample one's none" {
    check::shown .m -samples 4 -width 120 -height 120
    check::shown .s -width 120 -height 120
    lassign [kanvtest::edges .m] m_between m_white m_error
    lassign [kanvtest::edges .s] s_between s_white s_error
    list [dict get [.m format] samples] [expr {$m_between > 40}] $m_white $m_error \
        [dict get [.s format] samples] $s_between $s_white $s_error [.m cget -samples]
} {4 1 1 0 0 0 1 0 4}

check::case "more samples than the platform has give the most it has; 2 gives the next larger, 4" {
    check::shown .a -samples 64
    check::shown .b -samples 2
    list [dict get [.a format] samples] [dict get [.b format] samples] [.a cget -samples]
} {4 4 64}

check::case "a 3.3 core widget: GL 3.3 or later, core, no immediate mode, a VAO + VBO + GLSL 330 triangle" {
    check::shown .c -glversion 3.3 -profile core -width 80 -height 60
    set f [.c format]
    set version [expr {[dict get $f major] * 10 + [dict get $f minor]}]
    list [expr {$version >= 33}] [dict get $f profile] [kanvtest::core .c] [.c cget -glversion] [.c cget -profile]
} {1 core {1282 {255 128 0} {0 0 0} 0} 3.3 core}

check::case "a widget without the new options gets the classic context, compatibility, no debug bit" {
    check::shown .w
    set f [.w format]
    list [dict get $f profile] [dict get $f debug] [dict get $f samples] [dict get $f double] [.w generation]
} {compatibility 0 0 1 1}

check::case "a debug context has the debug bit, and a deliberate error reaches its debug callback" {
    check::shown .d -debug true
    lassign [kanvtest::debug .d] bit heard
    list [dict get [.d format] debug] $bit [expr {$heard >= 1}]
} {1 1 1}

check::case "sRGB: with -srgb and GL_FRAMEBUFFER_SRGB on, 0.5 is written as about 188; off, as 128" {
    check::shown .r -srgb true
    lassign [kanvtest::srgb .r] encoded plain
    list [dict get [.r format] srgb] [expr {abs($encoded - 188) <= 2}] [expr {abs($plain - 128) <= 1}]
} {1 1 1}

check::case "shared texture and buffer: made in A, drawn by B; after A's rebuild, B's rebuild and A's end" {
    check::shown .a -width 60 -height 60
    check::shown .b -width 60 -height 60 -sharelist .a
    lassign [kanvtest::share_make .a] texture buffer
    set out [list [kanvtest::share_draw .b $texture $buffer]]
    .a configure -depth true
    update
    lappend out [kanvtest::share_draw .b $texture $buffer] [kanvtest::share_draw .a $texture $buffer]
    .b configure -samples 4
    update
    lappend out [kanvtest::share_draw .b $texture $buffer]
    destroy .a
    update
    lappend out [kanvtest::share_draw .b $texture $buffer] [.b generation]
} {{{1 1} {255 0 255}} {{1 1} {255 0 255}} {{1 1} {255 0 255}} {{1 1} {255 0 255}} {{1 1} {255 0 255}} 2}

check::case "a bitmap font of A draws and unloads through B, which shares with A, after A's rebuild and end; not through C" {
    check::shown .a -width 80 -height 30
    check::shown .b -width 80 -height 30 -sharelist .a
    check::shown .c -width 80 -height 30
    set base [kanvtest::font_load .a]
    set out [list [expr {$base > 0}] [expr {[.b sharegroup] == [.a sharegroup]}] \
        [expr {[.c sharegroup] != [.a sharegroup] && [.c sharegroup] > 0}]]
    lassign [kanvtest::font_draw .b $base] code lit
    lappend out $code [expr {$lit > 20}]
    .a configure -depth true
    update
    destroy .a
    update
    lassign [kanvtest::font_draw .b $base] code lit
    lappend out $code [expr {$lit > 20}]
    lappend out [string map [list "base $base " "base B "] [kanvtest::font_unload .c $base]] [kanvtest::font_unload .b $base]
    lassign [kanvtest::font_draw .b $base] code lit
    lappend out $code $lit
} {1 1 1 0 1 0 1 {1 {Kanv: the bitmap font at list base B was loaded in .b, not in .c: unload it through .b}} {0 {}} 1 0}

check::case "-sharecontext shares as -sharelist does, and wins over it" {
    check::shown .a -width 40 -height 40
    check::shown .c -width 40 -height 40
    check::shown .b -width 40 -height 40 -sharelist .c -sharecontext .a
    lassign [kanvtest::share_make .a] texture buffer
    list [kanvtest::share_draw .b $texture $buffer] [.b cget -sharecontext] [.b cget -sharelist]
} {{{1 1} {255 0 255}} .a .c}

check::case "each rebuild gives a new context generation; a change of -swapinterval does not rebuild" {
    check::shown .w
    set out [.w generation]
    .w configure -depth true
    lappend out [.w generation]
    .w configure -samples 4
    lappend out [.w generation]
    .w configure -swapinterval 1
    lappend out [.w generation] [.w cget -swapinterval]
    .w configure -samples 4
    lappend out [.w generation]
} {1 2 3 3 1 3}

check::differs "-swapinterval: what the platform's swap control reports" \
    "Xvfb's GLX has no swap control extension; Wine's WGL_EXT_swap_control keeps the interval" {
    check::shown .w -swapinterval 2
    list [.w cget -swapinterval] [dict get [.w format] swapinterval]
} {windows {2 2} linux {2 -1}}

check::case "function lookup: a GL function's address in the widget's context, 0 for a name GL lacks" {
    check::shown .w
    list [expr {[.w procaddress glGenBuffers] != 0}] [.w procaddress glNoSuchFunctionAtAll] \
        [catch {.w procaddress} m] $m
} {1 0 1 {wrong # args: should be ".w procaddress name"}}

check::case "bad values of the new options: Tk-style messages, the previous value kept" {
    kanv .w -samples 2 -glversion 3.3 -profile core
    set out {}
    foreach {option value} {
        -samples -1 -samples abc -samples 1.5 -srgb maybe -glversion 3 -glversion 3.x -glversion 0.9
        -glversion .3 -glversion 3.3.1 -profile es -profile Core -debug 2x -forwardcompat no-way
        -swapinterval -1 -swapinterval fast
    } {
        set before [.w cget $option]
        lappend out [catch {.w configure $option $value} m] $m [expr {[.w cget $option] eq $before}]
    }
    set out
} [list 1 {bad samples "-1": must be 0 or more} 1 1 {expected integer but got "abc"} 1 \
        1 {expected integer but got "1.5"} 1 1 {expected boolean value but got "maybe"} 1 \
        1 {bad glversion "3": must be major.minor, as in 3.3, or empty} 1 \
        1 {bad glversion "3.x": must be major.minor, as in 3.3, or empty} 1 \
        1 {bad glversion "0.9": must be major.minor, as in 3.3, or empty} 1 \
        1 {bad glversion ".3": must be major.minor, as in 3.3, or empty} 1 \
        1 {bad glversion "3.3.1": must be major.minor, as in 3.3, or empty} 1 \
        1 {bad profile "es": must be any, compatibility, or core} 1 \
        1 {bad profile "Core": must be any, compatibility, or core} 1 \
        1 {expected boolean value but got "2x"} 1 1 {expected boolean value but got "no-way"} 1 \
        1 {bad swapinterval "-1": must be 0 or more, or empty} 1 1 {expected integer but got "fast"} 1]

check::case "failed creations with the new options leave nothing behind, and kanv stays" {
    frame .f
    check::shown .a -width 20 -height 20
    set before [check::objects]
    set out {}
    foreach options {
        {-samples -3} {-glversion x} {-profile none} {-sharelist .f} {-sharecontext .nowhere} {-sharelist .}
    } {
        lappend out [catch {kanv .w {*}$options} m] $m [winfo exists .w]
    }
    kanvtest::fail share_lists on
    lappend out [catch {kanv .w -sharelist .a} m] $m [winfo exists .w]
    kanvtest::fail share_lists off
    lappend out [expr {[check::objects] eq $before}] [llength [info commands kanv]]
} [list 1 {bad samples "-3": must be 0 or more} 0 \
        1 {bad glversion "x": must be major.minor, as in 3.3, or empty} 0 \
        1 {bad profile "none": must be any, compatibility, or core} 0 \
        1 {Kanv: -sharelist ".f" is not a Kanv widget} 0 \
        1 {Kanv: -sharecontext ".nowhere" is not a Kanv widget} 0 \
        1 {Kanv: -sharelist "." is not a Kanv widget} 0 \
        1 {Kanv: couldn't make a context that shares with ".a": the two widgets' formats or contexts cannot share} 0 \
        1 1]

check::case "a version the driver does not have fails the creation naming what was asked and what there is" {
    set before [check::objects]
    set out {}
    foreach {options asked} {
        {-glversion 9.9 -profile core} {an OpenGL 9.9 core profile context}
        {-glversion 9.9 -debug true} {a debug OpenGL 9.9 context}
    } {
        set code [catch {kanv .w {*}$options} m]
        lappend out $code [string match "Kanv: couldn't create $asked; the driver offers OpenGL \[1-9\].*" $m] \
            [winfo exists .w]
    }
    lappend out [expr {[check::objects] eq $before}]
} {1 1 0 1 1 0 1}

check::case "idle work the old window's end would run mid-rebuild waits for the rebuild; the widget it destroys leaves nothing" {
    set before [check::objects]
    kanv .w -width 20 -height 20
    pack .w
    update
    after idle {destroy .w}
    set mode [kanvtest::service_mode all]
    set code [catch {.w configure -depth true} message]
    kanvtest::service_mode $mode
    update
    list $code $message [winfo exists .w] [expr {[check::objects] eq $before ? "none left" : [check::objects]}]
} {0 {} 0 {none left}}

check::case "a rebuild that fails on a version keeps the message and the widget, which a good version mends" {
    check::shown .w
    set code [catch {.w configure -glversion 9.9} m]
    set out [list $code [string match "Kanv: couldn't create an OpenGL 9.9 context;*" $m] [winfo exists .w]]
    .w configure -glversion 2.1
    update
    lappend out [expr {[dict get [.w format] major] >= 2}] [.w cget -glversion]
} {1 1 1 1 2.1}

# ---------------------------------------------------------------------------
# EPS export, read back

proc check::eps_lines {file} {
    set f [open $file rb]
    set text [read $f]
    close $f
    return [list [string match *\r\n* $text] [split [string map [list \r\n \n] $text] \n]]
}

check::differs "a colour dump of 3 x 2 red pixels" \
    "the file is written in text mode: Windows stores each line feed as CR LF" {
    kanvtest::colour 1 0 0
    check::shown .w -width 3 -height 2
    set file [file join [pwd] kanv-eps-test.eps]
    set result [kanvtest::dump .w $file true]
    lassign [check::eps_lines $file] crlf lines
    file delete $file
    set picstr [lsearch -inline $lines {/picstr *}]
    set image [lindex $lines [expr {[lsearch $lines colorimage] + 1}]]
    list $result $crlf [lindex $lines 0] [lindex $lines 2] [lindex $lines 4] [lindex $lines 6] $picstr $image \
        [lindex $lines end-1] [lindex $lines end]
} {windows {0 1 {%!PS-Adobe-2.0 EPSF-1.2} {%%BoundingBox: 0 0 3 2} {%%BeginPreview: 3 2 1 0} %%EndPreview {/picstr 9 string def} ff0000ff0000ff0000ff0000ff0000ff0000 grestore {}}
   linux {0 0 {%!PS-Adobe-2.0 EPSF-1.2} {%%BoundingBox: 0 0 3 2} {%%BeginPreview: 3 2 1 0} %%EndPreview {/picstr 9 string def} ff0000ff0000ff0000ff0000ff0000ff0000 grestore {}}}

check::case "a grey dump of 40 white pixels is one image line of 80 digits" {
    kanvtest::colour 1 1 1
    check::shown .w -width 40 -height 1
    set file [file join [pwd] kanv-eps-grey.eps]
    set result [kanvtest::dump .w $file false]
    lassign [check::eps_lines $file] crlf lines
    file delete $file
    set image [lindex $lines [expr {[lsearch $lines colorimage] + 1}]]
    list $result [string length $image] [string trim $image f] [lindex $lines end-1]
} {0 80 {} grestore}

check::case "a dump into a folder that does not exist writes nothing and says where and why" {
    check::shown .w -width 8 -height 8
    set file [file join [pwd] no-such-folder out.eps]
    set code [catch {kanvtest::dump .w $file true} message options]
    list $code $::kanvtest::dump_result [string map [list $file FILE] $message] \
        [dict get $options -errorcode] [file exists $file]
} {1 2 {Dump to EPS file failed: FILE: No such file or directory} {POSIX ENOENT {no such file or directory}} 0}

check::case "a dump to a file name with non-ASCII characters writes that name" {
    check::shown .w -width 8 -height 8
    set file [file join [pwd] "dump-\u00e9t\u00e9-\u03c0.eps"]
    file delete $file
    set result [kanvtest::dump .w $file true]
    set found [glob -nocomplain -tails -directory [pwd] "dump-*.eps"]
    file delete $file
    list $result $found
} [list 0 [list "dump-\u00e9t\u00e9-\u03c0.eps"]]

check::differs "a size no window can have is refused with the widget's message" \
    "Windows has no X server to name" {
    kanv .w
    list [catch {.w configure -width 40000} message] $message [.w cget -width]
} {windows {1 {Kanv: -width 40000 is not a size a window can hold (0 to 32767 pixels)} 400}
   linux {1 {Kanv: -width 40000 is not a size the X server can hold (0 to 32767 pixels)} 400}}

# The private records of Tk the library reads and writes: on Windows only
# the Tk releases whose layout is known are taken; on Linux any Tk from
# 8.6.8 on (Kanv_Init asks Tk_InitStubs for that).
check::differs "the Tk releases whose private records are known" \
    "the Windows layer reads records whose layout it knows for 8.6.8 to 8.6.13" {
    set seen {}
    foreach version {8.6.8 8.6.10 8.6.13 8.6.14 8.7a5} {
        lappend seen [string match {ok} [kanvtest::tk_records $version]]
    }
    set seen
} {windows {1 1 1 0 0} linux {1 1 1 1 1}}

check::case "Kanv_Init under a Tk older than 8.6.8 fails with a message and makes nothing" {
    lassign [kanvtest::init_with_tk 8.6.7] code message left
    list $code [string match {Kanv 1.5 needs Tk 8.6.8 or later: *} $message] $left
} {1 1 {{} {}}}

if {[kanvtest::platform] eq "windows"} {
    check::case "Kanv_Init under a Tk whose records are not known fails with a message and makes nothing" {
        lassign [kanvtest::init_with_tk 8.6.14] code message left
        list $code $message $left
    } {1 {Kanv 1.5 works with Tk 8.6.8 to 8.6.13 on Windows, whose private window, display, colormap and font records it uses; this is Tk 8.6.14} {{} {}}}
} else {
    check::skip "Kanv_Init under a Tk whose records are not known fails with a message and makes nothing" \
        "the Linux build takes every Tk from 8.6.8 on"
}

# ---------------------------------------------------------------------------
# C-level checks of what differs by platform

foreach name [kanvtest::checks] {
    check::case "C-level: $name" [format {
        check::shown .w -width 200 -height 100 -depth true
        kanvtest::check %s .w
    } $name] {}
}
