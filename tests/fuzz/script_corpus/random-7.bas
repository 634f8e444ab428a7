Window Main 128, 96
  Control Surface1 As SpriteSurface 0, 0, 128, 96
End Window
Dim gi As Integer = &hBF
Dim gd As Double
Dim gb As Boolean
Dim gs As String
Dim gp As Picture
Dim gsp As Sprite
Dim ga(2) As Integer
Dim gsa(3) As Sprite
Const Limit = 0
Function Twice(n As Integer) As Integer
  Return n * 2
End Function
Function Make(w As Integer) As Picture
  Dim p As Picture = New Picture(1 + w Mod 20, 3)
  Return p
End Function
Sub Touch(s As Sprite)
  If Not s Is Nothing Then s.X = s.X + 1
End Sub
Sub Main_Open()
  ga(Len(gs & "t6")) = (Abs(Floor(gd)) * Twice(Abs(65982)))
End Sub
Sub Surface1_NextFrame()
  Select Case RGB(ga((gi \ gi)) And 255, 0, 0)
    Case 0, 1
      For i3 = Twice(Limit) To (Limit * Limit) Step 2
        gsp = Surface1.NewSprite(gp, Twice(Floor(gd)), (Twice(&hBF) \ RGB(gi And 255, 0, 0)))
        ga((Limit + gi)) = Twice((Twice(3) Mod gi))
        gsa(Len(Mid(gs, 1 + Abs(&hFF Mod 4)))) = gsp
        If Surface1.KeyTest(Key.Left) Then Exit For
      Next
    Case 2 To 5
      Do
        If Not Not Surface1.KeyTest(Key.Left) Then gi = gi + 1 Else gs = ""
        Touch gsa(2)
      Loop Until Not True
    Case Else
  End Select
  gp = Make(ga((ga(9) \ Twice(7485))))
  If True Then
    gp = Make((((gi + -86) \ Len(gs)) \ (Floor(gd) \ (-74 + &h4F))))
  ElseIf RGB(Len(gs) And 255, 0, 0) < RGB(-40 And 255, 0, 0) Then
  Else
  End If
End Sub
Sub Surface1_PaintTile(g As Graphics, xpos As Integer, ypos As Integer)
  Touch gsa(2)
End Sub
