# Sourced by each door command: into the door's folder, /srv/bbs/quenlow (its notices and its
# call log, shared by every node), then onto a node, whose own files are nodeN/quenlow.cfg and
# the drop file. The node is the host's number when the door command is given one (ENiGMA's
# {node}, WWIV's %N); a host without node numbers (telnetd, tcpserver, socat) gets the first
# free node, held by a lock on nodeN/lock for as long as the door runs. A drop file folder of
# the host's own (ENiGMA's {dropFileDir}), given after the node, is drive E:.
cd /srv/bbs/quenlow || exit 1
case $1 in
  '')
    node=1
    while [ -d "node$node" ]; do
      exec 9>>"node$node/lock"
      flock -n 9 && break
      exec 9>&-
      node=$((node + 1))
    done
    [ -d "node$node" ] || { echo "quenlow: every node is in use" >&2; exit 1; } ;;
  *[!0-9]*) echo "quenlow: not a node number: $1" >&2; exit 1 ;;
  *) node=$1 ;;
esac
[ -z "$2" ] || export DOOR_DRIVE_E="$2"
export DOOR_DRIVE_D=/srv/bbs SFPATH='D:\QUENLOW\NODE'$node DOOR_LOG=/srv/bbs/quenlow/quenlow.log
