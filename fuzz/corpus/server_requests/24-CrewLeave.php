POST
/System/Blockbout/CrewLeave.php
application/x-www-form-urlencoded
DeviceID=dev.Member&scra=948ee754ffa8d2fa17d8fc3c3045c001