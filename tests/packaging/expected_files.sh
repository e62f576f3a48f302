# The files an installation holds, relative to its prefix (sourced by the checks).
expected_files=(
  bin/quenlow
  bin/doorinfo
  bin/quenlow-attach
  share/man/man1/quenlow.1
  share/man/man1/doorinfo.1
  share/man/man1/quenlow-attach.1
  share/doc/quenlow/README.md
  share/doc/quenlow/examples/NOEC.CLR
  share/doc/quenlow/examples/NOEC.BBS
  share/doc/quenlow/examples/SFDOORS.DAT
  share/doc/quenlow/examples/quenlow.cfg
)
