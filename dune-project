(lang dune 2.9)
(name kanv)
(version 1.5)
