(* The OCaml runtime of the C++ programs (demo, benchmarks): library
   messages go to standard error. *)
let () = Callback.register "kanv_prerr" prerr_string
